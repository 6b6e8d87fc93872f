// A new interface object of the catalogue library for a test; a failure is a test failure.
#pragma once

#include "sdk/catalogue/TevDB4.h"

#include <gtest/gtest.h>

template <class I>
TevDB4Ref<I> make(TevDB4IID iid)
{
    TevDB4Ref<I> ref;
    EXPECT_EQ(TevDB4_CreateInstance(iid, ref.put()), kTevDB4_OK) << TevDB4_LastErrorMessage();
    return ref;
}
