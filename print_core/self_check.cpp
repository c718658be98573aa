#include "self_check.h"
