// Names the calling thread for debuggers and for tools that list threads.
#pragma once

namespace sl {

// Gives the calling thread the 8-bit (ANSI code page) name: through
// SetThreadDescription where the system has it (looked up at run time), and,
// only while a debugger is attached, through the debugger naming exception
// as well. Nothing for a null name. Never throws.
void SetCurrentThreadName(const char* name);

// Raises the debugger naming exception 0x406D1388 {0x1000, name, -1 (the
// calling thread), 0} and swallows it in a vectored handler that accepts
// only this raise, so it is safe without a debugger too (an unhandled one
// would end the process). SetCurrentThreadName calls it when a debugger is
// attached.
void RaiseThreadNameException(const char* name);

} // namespace sl
