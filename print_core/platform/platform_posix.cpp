#include "../platform.h"
