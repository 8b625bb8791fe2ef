vec3 scale(vec3 value)
{
    return value * 2.0;
}
