#include "api/errors.h"
