#include "entry.h"

namespace corvelin {

std::string APP_TITLE = APP_NAME;

}  // namespace corvelin
