/// \file
/// The vector and 4 x 4 matrix records of Direct3D, on their own so that the engine's public
/// headers (the 3D layer, network messages) can use them without the rest of the GPU module.
#pragma once

namespace vemtrax {

/// \addtogroup layer3d
/// @{

/// A point or direction. The 3D layer's world is left-handed: x right, y up, z forward (into the
/// screen of an unturned camera).
struct D3DVECTOR {
    float x;  ///< x coordinate
    float y;  ///< y coordinate
    float z;  ///< z coordinate
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
/// Row-vector 4 × 4 matrix; its memory layout is the same as GL's column-major one.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;  ///< row 1; in an object's matrix its right axis, 0
            float _21, _22, _23, _24;  ///< row 2; in an object's matrix its up axis, 0
            float _31, _32, _33, _34;  ///< row 3; in an object's matrix its forward axis, 0
            float _41, _42, _43, _44;  ///< row 4; in an object's matrix its position, 1
        };
        float m[4][4];  ///< the same, m[row][column]
    };
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/// @}

}  // namespace vemtrax
