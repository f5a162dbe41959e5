#include "run/RunBatch.h"
