#pragma once
#include "words/failure_text.h"
