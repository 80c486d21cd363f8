/*
 * Gives each test its own database file, created before the body runs and dropped with its folder
 * afterwards.
 */
#pragma once

#include "db/tabla_bd.h"
#include "db/tablas.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real database file in a fresh temporary folder.
class BaseTemporal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<pos::db::BaseDatos>(ruta());
    }
    QString ruta() const { return m_dir.filePath(QStringLiteral("pos.sqlite")); }
    pos::db::BaseDatos& db() { return *m_db; }

    QTemporaryDir m_dir;
    // Declared after the folder so that it is destroyed first.
    std::unique_ptr<pos::db::BaseDatos> m_db;
};
