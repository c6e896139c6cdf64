/// \file
/// The largest inputs the engine accepts from outside, in one place. Beyond a limit the input is
/// refused (or, for text, cut) before anything is allocated for it, and the refusal is logged.
/// Later parsers (GIF canvas and frames, sound length, mesh size, network messages) add theirs
/// here.
#pragma once

namespace vemtrax {

/// \addtogroup core
/// @{

/// Pictures (image files, tile sheets, icons): no side longer than the largest texture, in
/// pixels...
constexpr int kMaxImageSide = 16384;
/// ...and at most 16 Mi pixels in all (4096 x 4096): 64 MiB of decoded ARGB, so that a file of a
/// few bytes that claims a huge picture can't make the loaders allocate more than a few hundred
/// MiB on its way to a texture.
constexpr long long kMaxImagePixels = 4096LL * 4096LL;

/// Numbered files: ReadString and ReadLine keep at most this many characters of one text; the
/// rest of a longer text is read past (so the next read starts after it) but not kept.
constexpr int kMaxFileTextLength = 1023;

/// Sounds: a WAV file, and the PCM that one converted (compressed) sound becomes, at most 256 MiB.
constexpr unsigned long kMaxSoundBytes = 256ul << 20;
/// A compressed sound's PCM is sized from the rates its header states, so a file claiming a very
/// low rate would ask for a buffer far beyond its data. Conversion output is kept to this many
/// times the compressed bytes: real formats stay well under it (GSM 6.10 at 8 kHz makes 27 times
/// its size at 22050 Hz, 4-bit ADPCM at 2 kHz 44 times); beyond it the sound is refused.
constexpr unsigned kMaxSoundExpansion = 128;
// .X models: the file (and a compressed file's content) at most 16 MiB; objects nested at most 64
// deep and at most 100 000 objects in all; names and strings at most 1 024 characters; at most
// 4 096 materials. The whole model is one mesh of 16-bit indices: at most 65 535 vertices (after
// corners with different normals are split and attribute runs get their own vertices) and
// 262 144 triangles (after polygons are cut into fans).
constexpr long long kMaxXFileBytes = 16LL * 1024 * 1024;  ///< .X file and its content, bytes
constexpr int kMaxXFileDepth = 64;                        ///< nesting of .X objects
constexpr int kMaxXFileObjects = 100000;                  ///< .X objects in all
constexpr int kMaxXFileString = 1024;                     ///< characters of a name or string
constexpr unsigned kMaxMeshMaterials = 4096;              ///< materials of one model
constexpr unsigned kMaxMeshVertices = 65535;              ///< vertices of the model's mesh
constexpr unsigned kMaxMeshFaces = 262144;                ///< triangles of the model's mesh

/// @}

}  // namespace vemtrax
