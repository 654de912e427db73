#pragma once

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

// Stands for a machine whose style and fonts give item-view headers a wide minimum section size
// (a header's default minimum is its font's widest glyph plus the style's margins). While it is
// alive, every header's default minimum is at least 2 * kMargin pixels; the previous style comes
// back when it goes.
class WideHeaderStyle
{
public:
    static constexpr int kMargin = 30;

    WideHeaderStyle()
        : m_previous(QApplication::style()->name())
    {
        QApplication::setStyle(new Proxy(m_previous));
    }
    ~WideHeaderStyle() { QApplication::setStyle(QStyleFactory::create(m_previous)); }
    WideHeaderStyle(const WideHeaderStyle &) = delete;
    WideHeaderStyle &operator=(const WideHeaderStyle &) = delete;

private:
    class Proxy : public QProxyStyle
    {
    public:
        using QProxyStyle::QProxyStyle;
        int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
        {
            if (metric == PM_HeaderMargin)
                return kMargin;
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    };

    QString m_previous;
};
