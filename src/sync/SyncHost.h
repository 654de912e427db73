#pragma once

#include "TableFiles.h"

#include <QIcon>

class QWidget;
class QuilletSettings;
class TDataModuleQuillet3;

// What the data synchronisation dialog needs of the window that opens it. The main window
// implements it; the dialog reaches nothing else of its owner.
class ISyncHost
{
public:
    virtual ~ISyncHost() = default;

    // The window the dialog is centred over and owned by.
    virtual QWidget *HostWindow() = 0;
    // The settings the dialog reads (data file, sample data, FTP host) and the FTP values it
    // records once validated.
    virtual QuilletSettings &Settings() = 0;
    // The data file and the list file in use.
    virtual TableFiles Files() const = 0;
    // The record store, whose sealing says how packages are made and imported.
    virtual TDataModuleQuillet3 *Store() const = 0;
    // Saves the current data; false when saving failed or was refused (the host has said why).
    virtual bool SaveFirst() = 0;
    // Loads the data files again (after an import); raises QuilletError when they cannot be loaded.
    virtual void ReloadData() = 0;
    // The icon of the password generator's command; null when there is none.
    virtual QIcon GenPassIcon() const = 0;
};
