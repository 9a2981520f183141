#pragma once
// The one place that picks the coroutine header: libc++ 13 (the browser build) still keeps it
// under <experimental/coroutine>.
#if __has_include(<coroutine>) && !defined(PW_EXPERIMENTAL_COROUTINES)
#include <coroutine>
namespace pw::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace pw::coro
#else
#include <experimental/coroutine>
namespace pw::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace pw::coro
#endif
