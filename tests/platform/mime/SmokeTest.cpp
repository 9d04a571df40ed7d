/*
 * Loads a one-header message from bytes and checks the decoded subject.
 */
#include <gtest/gtest.h>
#include "platform/mime/IdMessage.h"
TEST(MimeSmoke, Loads) { TIdMessage m; m.LoadFromBytes("Subject: hi\r\n\r\nbody\r\n"); EXPECT_EQ(m.Subject, u"hi"); }
