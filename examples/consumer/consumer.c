/* A separate application of the installed module: finds the edges of a bright disk on a dark
 * ground and prints their number. Ends with 0 when the module found the disk's edge and
 * reported no error, 1 otherwise. */
#include <stdio.h>
#include <string.h>

#include "zav_platform.h"
#include "zavedge.h"

#define SIZE 64

int main(void) {
  enum { width = SIZE, height = SIZE };
  static unsigned char pixels[SIZE * SIZE];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = x - 32, dy = y - 30;
      pixels[y * width + x] = dx * dx + dy * dy <= 15 * 15 ? 200 : 40;
    }
  }

  ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_8U, ZAV_ATTR_PROC, NULL);
  ZavBufferPut2d(image, 0, 0, width, height, pixels);

  int64_t context = 0, result = 0, edges = 0;
  ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, &context);
  ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, &result);
  ZedgeControlDouble(context, Z_LENGTH, Z_ENABLE);            /* request a feature */
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);  /* Shen filter, automatic thresholds */
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, NULL);

  double length = 0.0;
  if (edges > 0) ZedgeGetResult(result, 0, Z_LENGTH, &length, NULL);

  ZavErrorInfo error;
  memset(&error, 0, sizeof error);
  const int64_t code = ZavGetLastError(&error);

  ZedgeFree(result);
  ZedgeFree(context);
  ZavBufferFree(image);

  if (code != 0) {
    printf("error %lld: %ls %ls\n", (long long)code, error.category, error.detail);
    return 1;
  }
  printf("%lld edges, the first %.1f pixels long\n", (long long)edges, length);
  /* A disk of radius 15 has one closed edge of about 2 pi 15 = 94 pixels. */
  return edges >= 1 && length > 80.0 && length < 110.0 ? 0 : 1;
}
