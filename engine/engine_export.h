/*
 * Exports marked symbols when building the engine library, imports them elsewhere.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(OV_ENGINE_LIBRARY)
#define OV_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define OV_ENGINE_EXPORT Q_DECL_IMPORT
#endif
