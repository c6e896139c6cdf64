// The vector and 4 x 4 matrix records of Direct3D, on their own so that the engine's public
// headers (the 3D layer, network messages) can use them without the rest of the GPU module.
#pragma once

namespace vemtrax {

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
// Row-vector 4 × 4 matrix; its memory layout is the same as GL's column-major one.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace vemtrax
