#pragma once
// A temp folder as the program folder for one test: conf.conf and the program's other files go there.

#include "TempDir.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

#include <gtest/gtest.h>

class ProgramFolderTest : public ::testing::Test
{
protected:
    ProgramFolderTest();
    ~ProgramFolderTest() override;

    // The program folder with its trailing "/".
    QString folder() const;
    QString confPath() const;
    bool confExists() const;
    // Replaces conf.conf with exactly these bytes, readable and writable by the user alone as the program makes it.
    void writeConf(const QByteArray& cp1251Bytes);
    // conf.conf's bytes; empty when there is no file.
    QByteArray readConf() const;

    testsupport::TempDir m_dir;
};
