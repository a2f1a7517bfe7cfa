// The product's identifiers are distinct (a value pasted twice would make two classes one).
#include <windows.h>

#include <cstddef>

#include <gtest/gtest.h>

#include "base/product_identity.h"

namespace {

TEST(ProductIdsTest, EveryIdentifierIsDistinct) {
  const GUID* ids[] = {&CLSID_XMVLiveProc, &CLSID_XMVLiveProcAboutPage, &CLSID_XMVLiveProcOutputPage,
                       &LIBID_XMVLiveProcLib, &IID_IXMVLiveProc, &IID_IXMVLiveProcOutput, &IID_IXMMCommon, &IID_IXMMCommon1, &IID_IXMAVBase,
                       &CLSID_XRMMAudioProcessorsCategory, &CLSID_XRMMVideoProcessorsCategory};
  for (size_t i = 0; i < std::size(ids); ++i)
    for (size_t j = i + 1; j < std::size(ids); ++j) EXPECT_NE(*ids[i], *ids[j]) << i << " and " << j;
}

}  // namespace
