// Precompiled once for the test programs and their support libraries (OV_PCH): the product's
// set and what the tests add (GoogleTest, temporary folders, loopback servers). Not QtTest: its
// headers read QT_TESTCASE_BUILDDIR, which differs in every test folder.
#pragma once

#include "product.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
