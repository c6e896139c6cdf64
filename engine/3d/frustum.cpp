// The view frustum: six planes from view × projection and the visibility tests over them.
#include <cmath>

#include "engine/3d/3d.h"
#include "engine/graphics/device_internal.h"
#include "platform/gpu/d3dx_math.h"

namespace vemtrax {

namespace {

// Index 5 in the kColumn and kSign tables below is column 2 with sign +1, which is C4 + C3, the
// near plane.
constexpr int kNearPlane = 5;

}  // namespace

// Each plane's four coefficients are a sum or difference of two columns of the combined matrix,
// because Direct3D multiplies row vectors, so clip coordinates are p·M.
void Frustum::SetPlanes(const D3DMATRIX& viewProjection) {
    const D3DXMATRIX m(viewProjection);
    // Column k of M, rows 1..4.
    auto col = [&](int k, int row) { return m.m[row][k]; };
    // right C4 − C1, left C4 + C1, lower C4 + C2, upper C4 − C2, far C4 − C3, near C4 + C3.
    static const int kColumn[6] = {0, 0, 1, 1, 2, 2};
    static const float kSign[6] = {-1, 1, 1, -1, -1, 1};
    for (int i = 0; i < 6; ++i) {
        // Row r of plane i is m[r][3] ± m[r][k]; for i = 0, k is 0 and the sign is −1, giving C4 −
        // C1.
        for (int r = 0; r < 4; ++r) planes_[i][r] = col(3, r) + kSign[i] * col(kColumn[i], r);
        const float length =
            std::sqrt(planes_[i][0] * planes_[i][0] + planes_[i][1] * planes_[i][1] +
                      planes_[i][2] * planes_[i][2]);
        // A degenerate projection gives a zero normal; the plane then stays unscaled instead of
        // turning into NaN.
        if (length > 0) {
            // Scaling all four coefficients by the normal's length makes Distance return
            // world-unit distances, which the radius comparisons rely on.
            const float s = 1.0f / length;
            for (float& v : planes_[i]) v *= s;
        }
    }
}

// Reads the transforms now on the device, so it must run after the view and projection are set;
// without a device the old planes stay.
void Frustum::RefreshFrustum() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    D3DXMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &view, &projection);
    SetPlanes(m);
}

float Frustum::Distance(int i, const D3DVECTOR& p) const {
    const float* q = planes_[i];
    return q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3];
}

// Returns 0 once the sphere is wholly behind any plane; otherwise dist holds plane 5's value, so
// the result is the centre's near-plane distance plus the radius.
float Frustum::SphereDistance(const D3DVECTOR& centre, float radius) const {
    float dist = 0;
    for (int i = 0; i < 6; ++i) {
        dist = Distance(i, centre);
        if (dist <= -radius) return 0;
    }
    return dist + radius;
}

// Works like SphereDistance with a zero radius, so a point exactly on a plane counts as outside.
float Frustum::PointDistance(const D3DVECTOR& point) const {
    float dist = 0;
    for (int i = 0; i < 6; ++i) {
        dist = Distance(i, point);
        if (dist <= 0) return 0;
    }
    return dist;
}

float Frustum::NearPlaneDistance(const D3DVECTOR& point) const {
    return Distance(kNearPlane, point);
}

// Bits 0, 1 and 2 of c pick hi for x, y and z: c = 5 gives (hi.x, lo.y, hi.z).
int Frustum::CornersInFront(int i, const D3DVECTOR& lo, const D3DVECTOR& hi) const {
    int count = 0;
    for (int c = 0; c < 8; ++c) {
        const D3DVECTOR p{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z};
        if (Distance(i, p) > 0) ++count;
    }
    return count;
}

// Rejects a box only when all eight corners lie behind one single plane.
int Frustum::BoxVisible(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const {
    for (int i = 0; i < 6; ++i)
        if (CornersInFront(i, minimum, maximum) == 0) return 0;
    return 1;
}

int Frustum::CubeVisible(const D3DVECTOR& c, float h) const {
    return BoxVisible({c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h});
}

// Returns 0 when wholly behind a plane, 2 when more than the radius inside all six, and 1
// otherwise.
int Frustum::ClassifySphere(const D3DVECTOR& centre, float radius) const {
    int inside = 0;
    for (int i = 0; i < 6; ++i) {
        const float dist = Distance(i, centre);
        if (dist <= -radius) return 0;
        if (dist > radius) ++inside;
    }
    return inside == 6 ? 2 : 1;
}

int Frustum::ClassifyBox(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const {
    int whole = 0;
    for (int i = 0; i < 6; ++i) {
        const int n = CornersInFront(i, minimum, maximum);
        if (n == 0) return 0;
        if (n == 8) ++whole;
    }
    return whole == 6 ? 2 : 1;
}

int Frustum::ClassifyCube(const D3DVECTOR& c, float h) const {
    return ClassifyBox({c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h});
}

}  // namespace vemtrax
