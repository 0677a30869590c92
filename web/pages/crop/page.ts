// The one model of this page, which its parts draw and act on.

import { CropModel } from "./model";

export const model = new CropModel();
