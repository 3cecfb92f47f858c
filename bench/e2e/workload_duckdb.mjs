// The end-to-end workload in DuckDB limited to one thread (run in the data
// folder with NODE_PATH unset; the package is installed beside this file).
import { DuckDBInstance } from '@duckdb/node-api';

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run(`
COPY (
  SELECT c.segment, f.region, count(*) AS amount_count, sum(f.qty * f.price) AS amount_sum,
         avg(f.qty * f.price) AS amount_avg
  FROM read_csv('facts.csv', header = true) f
  JOIN read_csv('customers.csv', header = true) c ON c.customer = f.customer
  WHERE f.qty > 2
  GROUP BY c.segment, f.region
  ORDER BY amount_sum DESC
) TO 'result_duckdb.csv' (HEADER, DELIMITER ',')`);
