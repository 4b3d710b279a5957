#include "platform/PrefValue.h"
