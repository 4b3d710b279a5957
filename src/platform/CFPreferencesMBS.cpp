#include "platform/CFPreferencesMBS.h"
