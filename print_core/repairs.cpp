#include "repairs.h"
