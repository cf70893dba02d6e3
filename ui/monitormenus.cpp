/*
 * Passes menu clicks on to the monitor log and the find bar, and sets the check marks when the
 * options come from code instead. No copy of the options is kept here: each click on an option or
 * filter reads the check marks afresh and hands the log a complete set. The log and the find bar
 * are held by reference, so they have to outlive the use of this object.
 */
#include "ui/monitormenus.h"

#include "ui/findbar.h"

#include <QAction>
#include <QLineEdit>

MonitorMenus::MonitorMenus(const MonitorMenuActions &actions, MonitorLog &log, FindBar &findBar, QObject *parent)
    : QObject(parent), m_actions(actions), m_log(log), m_findBar(findBar)
{
    // A click emits triggered but setChecked() does not, so setViewOptions() can set the marks
    // without running optionChosen() and announcing a change.
    for (QAction *option : {actions.timestamps, actions.explain, actions.controlNames})
        connect(option, &QAction::triggered, this, &MonitorMenus::optionChosen);
    for (QAction *filter : {actions.hideHandshake, actions.showBoth, actions.showSent, actions.showReceived})
        connect(filter, &QAction::triggered, this, &MonitorMenus::applyFilter);

    FindBar *find = &findBar;
    connect(actions.find, &QAction::triggered, find, &FindBar::open);
    // With the bar hidden or its field empty, the entry opens the bar instead of searching.
    connect(actions.findNext, &QAction::triggered, find, [find] {
        if (!find->isVisible() || find->field()->text().isEmpty())
            find->open();
        else
            find->findNext();
    });
    connect(actions.findPrevious, &QAction::triggered, find, [find] {
        if (!find->isVisible() || find->field()->text().isEmpty())
            find->open();
        else
            find->findPrevious();
    });
}

void MonitorMenus::setViewOptions(const MonitorViewOptions &options)
{
    m_log.setViewOptions(options);
    m_findBar.setControlNames(options.controlNames);
    m_actions.timestamps->setChecked(options.timestamps);
    m_actions.explain->setChecked(options.explain);
    m_actions.controlNames->setChecked(options.controlNames);
}

void MonitorMenus::optionChosen()
{
    // Filled by position: the order has to match the fields of MonitorViewOptions.
    const MonitorViewOptions options{m_actions.timestamps->isChecked(), m_actions.explain->isChecked(),
                                     m_actions.controlNames->isChecked()};
    m_log.setViewOptions(options);
    m_findBar.setControlNames(options.controlNames);
    emit viewOptionsChanged(options);
}

void MonitorMenus::applyFilter()
{
    MonitorFilter filter;
    filter.hideHandshake = m_actions.hideHandshake->isChecked();
    // Sent is tested first, so it wins if both marks are set; with neither set, both directions
    // show.
    filter.direction = m_actions.showSent->isChecked()       ? MonitorFilter::Direction::SentOnly
                       : m_actions.showReceived->isChecked() ? MonitorFilter::Direction::ReceivedOnly
                                                             : MonitorFilter::Direction::Both;
    m_log.setFilter(filter);
}
