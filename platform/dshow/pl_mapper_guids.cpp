// The one definition of the filter mapper's and device enumerator's GUIDs natively (Windows:
// strmiids). The stream interfaces' GUIDs it also defines are weak, as everywhere.
#include <initguid.h>
#include "pl_dshow_mapper.h"
