// Line, circle and ellipse fit features of one edge: the fits of its current edgels,
// with the cases of edges too short for a fit, normalised parameters, the fit error and
// the arc coverage measured against the fitted shape.
//
// Centres, radii, axes, line offsets and segment ends are in the units of the current
// view; the line fit error in those units, the circle and ellipse fit errors in squared
// units; coverages are fractions of a full turn; the ellipse angle is in degrees, 0 to
// 180, counter-clockwise from +x as the image is seen. A failed fit writes the largest
// double for what it could not measure and 0.0 for its coverage or validity.
#ifndef ZEDGE_FEATURES_FIT_FEATURES_H
#define ZEDGE_FEATURES_FIT_FEATURES_H

#include "result/edge_record.h"

// The line a x + b y + c = 0 with b >= 0, its error and validity, and the ends of the
// fitted segment along its dominant axis (x when the line is nearer the horizontal).
void ComputeLineFitFeatures(const EdgeRecord& edge, double& a, double& b, double& c, double& error, double& validity,
                            double& start, double& end);
void ComputeCircleFitFeatures(const EdgeRecord& edge, double& center_x, double& center_y, double& radius, double& error,
                              double& coverage);
// Major and minor axes are the semi-axes of the fitted ellipse.
void ComputeEllipseFitFeatures(const EdgeRecord& edge, double& center_x, double& center_y, double& major_axis,
                               double& minor_axis, double& angle, double& error, double& coverage);

// A radian angle of the fitted major axis in degrees in [0, 180].
double EllipseAngleInDegrees(double radians);

#endif
