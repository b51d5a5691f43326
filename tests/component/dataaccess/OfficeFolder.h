#pragma once

#include "platform/dataaccess/NuvroJumper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A program folder of its own for each test: the settings file and office.db live there.
class OfficeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // A started component for this folder; a failed start fails the test.
    std::unique_ptr<nuvro::data::NuvroJumper> connect() const {
        auto jumper = std::make_unique<nuvro::data::NuvroJumper>(path());
        jumper->Init(true);
        EXPECT_FALSE(jumper->SilentDataConnectError()) << jumper->ConnectErrorText().toStdString();
        return jumper;
    }

    void writeIni(const QByteArray& text, const QString& name = QStringLiteral("OrvNuvroJumper.ini")) const {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private:
    QTemporaryDir m_dir;
};
