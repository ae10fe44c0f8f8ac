/* The Perseus receiver's driver library ("perseususb"): the C functions it exports, as the
 * receiver control calls them. Plain C so that a driver written in C builds against it too.
 * Results: see each function; a missing function is the control's concern, not the driver's. */
#ifndef TELVORO_PERSEUS_DRIVER_API_H
#define TELVORO_PERSEUS_DRIVER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the driver's thread with one block of the size given to StartAsyncInput;
 * returns non-zero to go on. */
typedef uint8_t (*PERSEUS_InputCallback)(const void* block, void* context);

typedef int32_t (*PERSEUS_FnGetDLLVersion)(void);            /* major << 16 | minor */
typedef int32_t (*PERSEUS_FnOpen)(void);                     /* non-zero: a receiver opened */
typedef int32_t (*PERSEUS_FnClose)(void);
typedef int32_t (*PERSEUS_FnFirmwareDownload)(const char* fileName); /* null: the driver's own; 0 ok */
/* 0 configured, 1 file not found, 2 USB I/O error, 3 firmware not loaded. */
typedef int32_t (*PERSEUS_FnFpgaConfig)(const char* fileName, const uint8_t* descriptor8);
typedef int32_t (*PERSEUS_FnGetDeviceName)(char* text, int32_t size);
typedef int32_t (*PERSEUS_FnGetFriendlyDeviceName)(char* text, int32_t size);
typedef int32_t (*PERSEUS_FnSetAttenuator)(uint8_t index);   /* 0..3 */
typedef int32_t (*PERSEUS_FnSetPreselector)(uint8_t band);   /* 0..10; non-zero: done */
typedef int32_t (*PERSEUS_FnSio)(const uint8_t* control, int32_t length);
typedef int32_t (*PERSEUS_FnGetInputData)(void* buffer, int32_t size);
typedef int32_t (*PERSEUS_FnStartAsyncInput)(int32_t blockSize, PERSEUS_InputCallback callback, void* context);
typedef int32_t (*PERSEUS_FnStopAsyncInput)(void);
/* Reads length bytes from the EEPROM address; non-zero on success. */
typedef int32_t (*PERSEUS_FnEepromRead)(uint8_t* buffer, int32_t address, int32_t length);

#ifdef __cplusplus
}
#endif

#endif
