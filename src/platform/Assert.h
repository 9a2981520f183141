#pragma once
// Programmer errors at the engine's public entry points: PW_ASSERT(cond && "hint").
//
// A failed assert calls the installed handler (tests install one that records or throws); the
// default prints the condition, file and line to stderr and aborts. Asserts are on in every build
// type unless PW_ASSERTS_OFF is defined; a build may also define its own PW_ASSERT before this
// header is included. Bad content (scene files, saves) is never asserted: it is reported.
namespace pw {

using AssertHandler = void (*)(const char* condition, const char* file, int line);

// Installs `handler` (nullptr: back to the default) and returns the previous one.
AssertHandler SetAssertHandler(AssertHandler handler);

// Calls the handler; when the handler returns, execution continues after the assert.
void AssertFailed(const char* condition, const char* file, int line);

}  // namespace pw

#ifndef PW_ASSERT
#ifdef PW_ASSERTS_OFF
#define PW_ASSERT(cond) ((void)0)
#else
#define PW_ASSERT(cond) ((cond) ? (void)0 : ::pw::AssertFailed(#cond, __FILE__, __LINE__))
#endif
#endif
