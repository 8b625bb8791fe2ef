// "voxel_mip_generate": one mip level of the voxel grid from the level above; each cell is the
// average of the (up to) eight cells it covers, premultiplied colour and occupancy alike, cells
// outside the source counting as empty.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(set = 0, binding = 0, rgba16f) uniform readonly image3D sourceLevel;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image3D targetLevel;

void main()
{
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(targetLevel))))
        return;
    ivec3 sourceSize = imageSize(sourceLevel);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i) {
        ivec3 tap = cell * 2 + ivec3(i & 1, (i >> 1) & 1, i >> 2);
        if (all(lessThan(tap, sourceSize)))
            sum += imageLoad(sourceLevel, tap);
    }
    imageStore(targetLevel, cell, sum * 0.125);
}
