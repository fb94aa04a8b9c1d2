#include "ini/LineStart.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ini {

size_t FindLineStartPlain(const uint8_t* Bytes, size_t Room, size_t Filled, int Head) {
  for (size_t i = 0; i < Room; ++i) {
    if (Bytes[i] != '\n') continue;
    if (i + 1 >= Filled || AsciiUpCase(Bytes[i + 1]) == Head) return i;
  }
  return Room;
}

// Sixteen bytes at a time: the LFs among them, and which of the bytes after
// them begin the key in either letter case. A line in a settings file is a
// few dozen bytes, so this saves a call and its set-up at every line.
size_t FindLineStart(const uint8_t* Bytes, size_t Room, size_t Filled, int Head) {
  size_t i = 0;
#if defined(__SSE2__)
  if (Head >= 0) {
    const bool letter = Head >= 'A' && Head <= 'Z';
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i upper = _mm_set1_epi8(static_cast<char>(Head));
    const __m128i lower = _mm_set1_epi8(static_cast<char>(letter ? Head + ('a' - 'A') : Head));
    // Each LF of a block is judged by the byte after it, so a block needs one
    // filled byte beyond its own sixteen.
    for (; i + 16 <= Room && i + 16 < Filled; i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + i + 1));
      const __m128i head = _mm_or_si128(_mm_cmpeq_epi8(next, upper), _mm_cmpeq_epi8(next, lower));
      const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lf), head)));
      if (hits) return i + static_cast<size_t>(__builtin_ctz(hits));
    }
  }
#endif
  return i + FindLineStartPlain(Bytes + i, Room - i, Filled - i, Head);
}

}  // namespace ini
