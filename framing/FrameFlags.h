// Flag bits of the frames the worker writes (here, beside it) and the decoder reads back.
#pragma once

#include <SdkTypes.h>

constexpr U8 FRAME_FLAG_ERROR = 0x01;
constexpr U8 FRAME_FLAG_PACKET_FIRST = 0x02;
constexpr U8 FRAME_FLAG_PACKET_LAST = 0x04;
constexpr U8 FRAME_FLAG_DISPLAY_AS_ERROR = DISPLAY_AS_ERROR_FLAG;
