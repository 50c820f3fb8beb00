/* The one translation unit that holds stb_vorbis's code; everything else
   includes it with STB_VORBIS_HEADER_ONLY. Files come in through the
   push API, so stdio is left out. */
#define STB_VORBIS_NO_STDIO 1
#define STB_VORBIS_NO_PULLDATA_API 1
#include <stb/stb_vorbis.h>
