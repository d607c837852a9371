#include "pkg/plugin/plugin.h"
