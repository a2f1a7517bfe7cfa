// The one definition of the GUIDs declared in media_guids.h.
#include <initguid.h>
#include "base/media_guids.h"
