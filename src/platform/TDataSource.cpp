/*
 * Keeps a source and its table registered with each other: SetDataSet and the destructor sign off
 * at the table, while a table that goes away calls dataSetDestroyed, which just drops the pointer.
 */
#include "TDataSource.h"

#include "TClientDataSet.h"

TDataSource::TDataSource(QObject *parent) : QObject(parent) { }

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TClientDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddDataSource(this);
    emit DataSetChanged();
}

void TDataSource::Edit()
{
    if (m_dataSet && m_dataSet->State() == TDataSetState::dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::dataSetDestroyed()
{
    m_dataSet = nullptr;
    emit DataSetChanged();
}
