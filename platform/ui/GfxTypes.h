#pragma once
// Geometry, colours and font requests shared with the drawing layer.
#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"
