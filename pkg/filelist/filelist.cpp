#include "pkg/filelist/filelist.h"
