// The audio compression manager: conversion streams from a compressed WAV format (as the "fmt "
// chunk states it) to PCM. Decoding is libsndfile's (IMA and Microsoft ADPCM, GSM 6.10, u-law,
// A-law, float, MPEG layer 3, ...); channels are averaged to mono and resampled by linear
// interpolation.
#pragma once

#include <cstdint>

#include "platform/limits.h"
#include "platform/sound/dsound.h"
#include "platform/sound/mmio.h"

namespace vemtrax {

struct AcmStream;
using HACMSTREAM = AcmStream*;
using MMRESULT = UINT;

constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_UNPREPARED = 514;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

// Converted sounds are bounded: output over 256 MiB of PCM, or over kMaxSoundExpansion times the
// source bytes, is refused at acmStreamSize.
constexpr DWORD kAcmMaxOutputBytes = static_cast<DWORD>(kMaxSoundBytes);

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    std::uint8_t* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    std::uint8_t* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
};

// The source format is `sourceBytes` long (the whole "fmt " chunk, extra bytes included); the
// target must be 16-bit PCM. Fails with ACMERR_NOTPOSSIBLE for a format nothing decodes.
MMRESULT acmStreamOpen(HACMSTREAM* stream, const std::uint8_t* source, DWORD sourceBytes,
                       const WAVEFORMATEX* target);
// With ACM_STREAMSIZEF_SOURCE: the output size of the whole blocks in `inputBytes` of source.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD inputBytes, DWORD* outputBytes, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts the header's source into its destination in one call: all of its whole blocks (a
// partial last block is left, and cbSrcLengthUsed says so).
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);

}  // namespace vemtrax
