-- V008: Rename card shipment_status values to new state names (D-02, D-03)
UPDATE cards SET shipment_status = 'Preparing'          WHERE shipment_status = 'Not Shipped';
UPDATE cards SET shipment_status = 'Preparing'          WHERE shipment_status = 'Unfulfilled';
UPDATE cards SET shipment_status = 'Packing'            WHERE shipment_status = 'Label Created';
UPDATE cards SET shipment_status = 'Packing'            WHERE shipment_status = 'Shipped';
UPDATE cards SET shipment_status = 'Return In Transit'  WHERE shipment_status = 'Return Initiated';
