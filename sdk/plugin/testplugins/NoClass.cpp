// A bundle library that exports no principal class.
extern "C" int zr_test_no_class_marker()
{
    return 7;
}
