#include "pkg/audit/audit.h"
