// Location and orientation of one edge: centre of gravity, position (the middle
// edgel) and, from the central second moments of the edgels, the moment elongation
// (smaller over larger principal moment) and the principal-axis angle in degrees,
// counter-clockwise from +x as the image is seen.
//
// The six moment kernels are one computation in six forms: with the centre given by
// the caller (the AtCenter forms, for callers that hold the centre of gravity) or
// computed from the same edgels and returned, and with the elongation, the angle or
// both as outputs. All read the edgels of the record's current view.
#ifndef ZEDGE_FEATURES_EDGE_MOMENTS_H
#define ZEDGE_FEATURES_EDGE_MOMENTS_H

#include "result/edge_record.h"

void ComputeCenterOfGravityX(const EdgeRecord& edge, double& x);
void ComputeCenterOfGravityY(const EdgeRecord& edge, double& y);
void ComputePositionX(const EdgeRecord& edge, double& x);
void ComputePositionY(const EdgeRecord& edge, double& y);

void ComputeMomentElongationAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& elongation);
void ComputeMomentElongationAngleAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& elongation,
                                          double& angle);
void ComputeMomentAngleAtCenter(const EdgeRecord& edge, double center_x, double center_y, double& angle);
void ComputeMomentElongation(const EdgeRecord& edge, double& elongation, double& center_x, double& center_y);
void ComputeMomentElongationAngle(const EdgeRecord& edge, double& elongation, double& angle, double& center_x,
                                  double& center_y);
void ComputeMomentAngle(const EdgeRecord& edge, double& angle, double& center_x, double& center_y);

#endif
