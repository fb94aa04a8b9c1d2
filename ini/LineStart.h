#pragma once
// Finding where the scan's next match attempt may begin. Within a buffer the
// scan steps over every line whose first byte cannot begin the key; these
// find the first line that it cannot step over.
#include <cstddef>
#include <cstdint>

namespace ini {

// Upper-cases the letters a to z only; every other byte stays as it is.
inline uint8_t AsciiUpCase(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

// The index of the first LF in Bytes[0, Room) whose next byte is not yet in
// the buffer (past Filled) or upper-cases to Head; Room when there is none.
// Head is an upper-cased byte, or -1 for a key that can never match.
// Room <= Filled.
size_t FindLineStart(const uint8_t* Bytes, size_t Room, size_t Filled, int Head);

// The same, one byte at a time: the plain form the fast one is checked against.
size_t FindLineStartPlain(const uint8_t* Bytes, size_t Room, size_t Filled, int Head);

}  // namespace ini
