#include "convert/kernel.h"

#include <cstdlib>

void ClearKernelParams(CKernelParams* params) {
  if (params == nullptr) return;
  if (params->kind == KPK_GrayInfo && params->data != nullptr) {
    XgryInfoPair* pair = static_cast<XgryInfoPair*>(params->data);
    free(pair->input);
    free(pair->output);
  }
  free(params->data);
  params->data = nullptr;
  params->kind = KPK_None;
}
