// Text and Bytes, the two value kinds that every part of Zorvane passes around, with all their
// operations: one include for the four topics.
//   text_value.h  Text, TextBuilder; cutting, changing, comparing and joining texts
//   bytes.h       Bytes, BytesBuffer, BytesBuilder; bytes values and the conversions to text
//   search.h      FindText, FindTextReverse, ReplaceSubtext
//   number.h      ToNumber, ToInteger, ToText of a number, HexText
#pragma once

#include "text/bytes.h"
#include "text/number.h"
#include "text/search.h"
#include "text/text_value.h"
