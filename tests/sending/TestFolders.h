#pragma once
// The program folder (hosts files) and the component's folder of a test program, temporary and
// set in the environment for the whole run.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

class Folders : public ::testing::Environment {
public:
    void SetUp() override {
        program_ = std::make_unique<QTemporaryDir>();
        component_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(program_->isValid() && component_->isValid());
        ::setenv("SMSVANTOR_HOME", program_->path().toLocal8Bit().constData(), 1);
        ::setenv("TELVIO112_HOME", component_->path().toLocal8Bit().constData(), 1);
        programFolder = program_->path();
    }
    static inline QString programFolder;

private:
    std::unique_ptr<QTemporaryDir> program_;
    std::unique_ptr<QTemporaryDir> component_;
};
