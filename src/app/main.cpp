#include "app/App.h"

int main(int argc, char** argv) { return pw::RunApp(argc, argv); }
