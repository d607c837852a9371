#include "pkg/sign/sign.h"
